#pragma once
// TLicencjaForm: the About window. Logo, title (set by the main window),
// "Wersja: " + the version text, credit line, the ownership and terms-of-use
// notice, and the links: the maker's web site (also the logo), the service
// e-mail and, when it lies beside the program, the description document.
// Links go to the desktop's URL opener as URLs.

#include "shell/SecondaryForm.h"

class QLabel;
class QPlainTextEdit;
namespace korvel {
class UrlOpener;
}

class TLicencjaForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TLicencjaForm(QWidget* parent = nullptr);

    // The opener the links use; null: the program's (appUrlOpener).
    void SetUrlOpener(korvel::UrlOpener* opener) { m_opener = opener; }

public slots:
    void Label7Click();
    void Label2Click();
    void Label3Click();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    korvel::UrlOpener& opener() const;
    // The logo, the link styles and the notice's font, once, at the first show.
    void buildContents();

    QLabel* m_image = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_credit = nullptr;
    QLabel* m_mail = nullptr;
    QLabel* m_web = nullptr;
    QLabel* m_document = nullptr;
    QPlainTextEdit* m_notice = nullptr;
    korvel::UrlOpener* m_opener = nullptr;
    bool m_built = false;
};
