// The floor for the idle cost: a bare Qt program doing the same visible work
// as the program, a label showing the time once a second, or (with --tray) a
// tray icon cycling through seven pictures every 40 ms.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool tray = argc > 1 && std::strcmp(argv[1], "--tray") == 0;
    QLabel label;
    label.resize(469, 335);
    QTimer timer;
    std::vector<QIcon> icons;
    QSystemTrayIcon icon;
    int index = 0;
    if (tray) {
        for (int i = 0; i < 7; ++i) {
            QPixmap p(22, 22);
            p.fill(QColor::fromHsv(i * 50, 255, 255));
            icons.emplace_back(p);
        }
        icon.setIcon(icons[0]);
        icon.show();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            index = (index + 1) % 7;
            icon.setIcon(icons[static_cast<std::size_t>(index)]);
        });
        timer.start(40);
    } else {
        label.show();
        QObject::connect(&timer, &QTimer::timeout,
                         [&] { label.setText(QTime::currentTime().toString()); });
        timer.start(1000);
    }
    return app.exec();
}
