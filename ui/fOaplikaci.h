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

    // The controls, in the order the class declares them.
    QWidget* Panel1;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Licence;
    QLabel* Comments;
    QPushButton* OKButton;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

    void Label1Click();

public slots:
    // No cancel command: Escape and the window system's close do nothing.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    UrlOpener& opener_;
};

} // namespace ui
