/*
 * Creates the Qt application object, then initialises the platform, and ends with exit code 0.
 */
#include "platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::initialise();
    return 0;
}
