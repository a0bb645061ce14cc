// The yardsticks for start-up: a bare Qt Widgets window of the same size, and
// (with --text) the same window showing one line of text, which pays for the
// font database as every window with text does.
#include "bench/firstframe.h"

#include <QLabel>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QLabel window(text ? QStringLiteral("Časované vypnutí systému") : QString());
    window.resize(469, 335);
    FirstFrame probe(&window);
    window.show();
    return app.exec();
}
