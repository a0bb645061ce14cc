// The yardstick for start-up: a bare Qt Widgets window of the same size.
#include "firstframe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(469, 335);
    FirstFrame probe(&window);
    window.show();
    return app.exec();
}
