#pragma once
// TBazaForm: the goods database window. By the model of the main printer
// object it offers the query by name and rate letter (framed by the start and
// end commands) or the two print commands of QX-7LT and RZ410. It keeps the
// printer's port open while shown and is left through "Zakończ" only.

#include "goods/GoodsSession.h"
#include "shell/SecondaryForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TBazaForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TBazaForm(QWidget* parent = nullptr);

    // The rate letter the next query sends.
    char SelectedLetter() const { return m_session.Letter(); }

public slots:
    void SVatChange();
    void Button1Click();
    void CalaBazaClick();
    void ZablokowaneClick();
    void Button2Click();

protected:
    void FormShow() override;

private:
    void applyMode(korvel::GoodsMode mode);
    korvel::GoodsSession& session();

    QLabel* m_label3 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_vat = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_whole = nullptr;
    QPushButton* m_blocked = nullptr;
    QPushButton* m_end = nullptr;
    korvel::GoodsSession m_session;
};
