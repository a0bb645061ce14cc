#pragma once

// The About box: product, version, licence, the developers, where to report
// problems, and the project's web address as a link.

#include <QDialog>

class QLabel;
class QPushButton;

namespace ui {

class UrlOpener;

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutBox(UrlOpener& opener, QWidget* parent = nullptr);

    static constexpr int kClientWidth = 295;
    static constexpr int kClientHeight = 207;

    // Shows the box modally; returns when OK is pressed.
    void showModal();
    // The window it belongs to goes to the tray: the box goes with it and
    // comes back, still open, when the window is shown again.
    void hideWithWindow();

    // Handlers.
    void Label1Click();

public slots:
    // No cancel command: Escape and the window system's close do nothing.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, in the order the class declares them; each carries its
    // design name as its object name, which is how tests and accessibility
    // tools find them, as for the main window.
    QWidget* Panel1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Licence = nullptr;
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    UrlOpener& opener_;
    bool hiddenWithWindow_ = false;
    bool remapped_ = false;
};

} // namespace ui
