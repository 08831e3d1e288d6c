#pragma once
// TEditDateTimeForm: the non-modal date or date-and-time dialog. Created
// hidden at program start; a caller sets the prompt, DateOnly and OnAccept,
// then shows it (AskForDate). It opens on the computer's date and time; the
// calendar picks the date, the two spin buttons move the hour and the
// minute, Enter in Edit1 reads what was typed; "Zapisz" hands the text of
// Edit1 (CP1250) to OnAccept, which says whether the dialog closes.
// Texts are written year first (DateTexts.h).

#include <functional>
#include <string>

#include "app/DateDialog.h"
#include "app/DateTexts.h"
#include "shell/SecondaryForm.h"

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TEditDateTimeForm : public SecondaryForm, public DateDialog {
    Q_OBJECT
public:
    explicit TEditDateTimeForm(QWidget* parent = nullptr);

    // true edits a date, false a date and time.
    bool DateOnly = false;
    // Receives the text of Edit1 (CP1250); true closes the dialog.
    DateAcceptFunction OnAccept;

    // DateDialog.
    bool IsShown() const override { return isVisible(); }
    void SetPrompt(const std::string& prompt) override;
    void SetDateOnly(bool dateOnly) override { DateOnly = dateOnly; }
    void SetOnAccept(DateAcceptFunction accept) override { OnAccept = std::move(accept); }
    void Open() override;

public slots:
    void MonthCalendar1Click();
    void ZapiszClick();
    void PrzerwijClick();
    void Edit1KeyDown();
    void CSpinButton1UpClick();
    void CSpinButton1DownClick();
    void CSpinButton2UpClick();
    void CSpinButton2DownClick();

protected:
    void FormShow() override;

private:
    // Parses Edit1, changes the parts, and writes them back when they make a
    // real date and time; otherwise says so and leaves the text as it is.
    void edit(const std::function<void(DateTimeParts&)>& change, bool asDateTime);
    void showValue(const DateTimeParts& parts, bool dateOnly);
    // The calendar, built on first use.
    QCalendarWidget* calendar();
    // Shrinks the font of the calendar's day names until each fits its column.
    void fitDayNames();
    QWidget* newSpinButton(const char* name, int x, int y, void (TEditDateTimeForm::*up)(),
                           void (TEditDateTimeForm::*down)());

    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QWidget* m_hourSpin = nullptr;
    QWidget* m_minuteSpin = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
