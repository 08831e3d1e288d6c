/*
 * Builds and runs the dialog in which a date, or a date and time, is typed or picked. The text in
 * the edit field is the value: a calendar click, a spin click or Enter parses that text, changes
 * the parts, checks them and writes both the field and the calendar again. FormShow starts from
 * the computer's clock and reads DateOnly and the prompt's width, so both have to be set before it
 * runs. Zapisz passes the text to OnAccept, whose answer decides whether the dialog closes.
 */
#include "app/Editdatetime.h"

#include <QCalendarWidget>
#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <algorithm>

#include "link/CodePage.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kClientWidth = 300;
constexpr int kClientHeight = 300;
constexpr int kMargin = 8;
constexpr int kEditTop = 34;
constexpr int kEditWidth = 200;
constexpr int kRowHeight = 24;
constexpr int kSpinWidth = 22;
constexpr int kCalendarTop = 66;
constexpr int kCalendarHeight = 190;
constexpr int kButtonTop = 266;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;
// Room a day name leaves in its calendar column, and the smallest header font.
constexpr int kDayNamePadding = 6;
constexpr qreal kSmallestDayNamePoints = 6.0;
// The prompt is a fifth larger than the information font.
constexpr int kPromptScalePercent = 120;

std::string u8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

// The controls are children of client(), which owns and deletes them. The calendar is left out
// here and m_calendar stays null, so other methods reach it through calendar().
TEditDateTimeForm::TEditDateTimeForm(QWidget* parent)
    : SecondaryForm(parent, "EditDateTimeForm", QStringLiteral("Wprowadzanie daty i czasu"),
                    QSize(kClientWidth, kClientHeight), TitleButtons::None)
{
    m_prompt = new QLabel(client());
    m_prompt->setObjectName(QStringLiteral("Label1"));
    m_prompt->move(kMargin, kMargin);
    m_edit = new QLineEdit(client());
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(kMargin, kEditTop, kEditWidth, kRowHeight);
    m_hourSpin =
        newSpinButton("CSpinButton1", kMargin + kEditWidth + 8, kEditTop,
                      &TEditDateTimeForm::CSpinButton1UpClick, &TEditDateTimeForm::CSpinButton1DownClick);
    // Starts at 8 + 200 + 8 + 22 + 6 = 244 and ends at 266, inside the client width of 300.
    m_minuteSpin =
        newSpinButton("CSpinButton2", kMargin + kEditWidth + 8 + kSpinWidth + 6, kEditTop,
                      &TEditDateTimeForm::CSpinButton2UpClick, &TEditDateTimeForm::CSpinButton2DownClick);
    m_save = new QPushButton(QStringLiteral("Zapisz"), client());
    m_save->setObjectName(QStringLiteral("Zapisz"));
    m_save->setGeometry(kMargin, kButtonTop, kButtonWidth, kButtonHeight);
    // In a Qt dialog an auto-default button can take Enter as a click. With it off, Enter in the
    // edit field just checks and rewrites the text.
    m_save->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Przerwij"), client());
    m_cancel->setObjectName(QStringLiteral("Przerwij"));
    m_cancel->setGeometry(kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    m_cancel->setAutoDefault(false);

    connect(m_edit, &QLineEdit::returnPressed, this, &TEditDateTimeForm::Edit1KeyDown);
    connect(m_save, &QPushButton::clicked, this, &TEditDateTimeForm::ZapiszClick);
    connect(m_cancel, &QPushButton::clicked, this, &TEditDateTimeForm::PrzerwijClick);
}

QCalendarWidget* TEditDateTimeForm::calendar()
{
    // The calendar is the costliest control of the program's start, and the
    // dialog is hidden until a procedure asks for a date: it is built at the
    // first show (or the first value), before the buttons in the tab order.
    if (m_calendar != nullptr)
        return m_calendar;
    m_calendar = new QCalendarWidget(client());
    m_calendar->setObjectName(QStringLiteral("MonthCalendar1"));
    m_calendar->setGeometry(kMargin, kCalendarTop, kClientWidth - 2 * kMargin, kCalendarHeight);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in Polish, whatever the system's locale.
    m_calendar->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // Has to follow the geometry and the locale, because it measures the locale's day names
    // against the calendar's width.
    fitDayNames();
    // A control created this late would come last in the tab order. The first call moves Zapisz
    // behind the calendar and the second moves Przerwij behind Zapisz; with the first alone,
    // Przerwij would come before the calendar.
    QWidget::setTabOrder(m_calendar, m_save);
    QWidget::setTabOrder(m_save, m_cancel);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    m_calendar->show();
    // Bound to a click and not to a change of selection, so setSelectedDate in showValue and
    // FormShow does not lead back into edit.
    connect(m_calendar, &QCalendarWidget::clicked, this, &TEditDateTimeForm::MonthCalendar1Click);
    return m_calendar;
}

// Makes one spin control from two arrow buttons stacked in a plain widget, each connected to the
// slot given for it. The returned widget holds both, so hiding it in FormShow hides the pair.
QWidget* TEditDateTimeForm::newSpinButton(const char* name, int x, int y, void (TEditDateTimeForm::*up)(),
                                          void (TEditDateTimeForm::*down)())
{
    auto* spin = new QWidget(client());
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(x, y, kSpinWidth, kRowHeight);
    const int half = kRowHeight / 2;
    auto* upButton = new QToolButton(spin);
    upButton->setObjectName(QString::fromLatin1(name) + QStringLiteral("Up"));
    upButton->setArrowType(Qt::UpArrow);
    upButton->setGeometry(0, 0, kSpinWidth, half);
    auto* downButton = new QToolButton(spin);
    downButton->setObjectName(QString::fromLatin1(name) + QStringLiteral("Down"));
    downButton->setArrowType(Qt::DownArrow);
    downButton->setGeometry(0, half, kSpinWidth, kRowHeight - half);
    connect(upButton, &QToolButton::clicked, this, up);
    connect(downButton, &QToolButton::clicked, this, down);
    return spin;
}

void TEditDateTimeForm::fitDayNames()
{
    // The Polish short day names ("niedz.") are wider than a column of the
    // calendar in the dialog's width: their header font gets smaller until
    // the widest one fits.
    const QLocale polish = m_calendar->locale();
    // With the calendar 284 wide this is 284 / 7 = 40, less 6, so 34 pixels for a name.
    const int column = m_calendar->width() / 7 - kDayNamePadding;
    QFont font = m_calendar->font();
    // Captures font by reference, so each call measures the size the loop has just set.
    const auto widest = [&] {
        const QFontMetrics metrics(font);
        int w = 0;
        for (int day = 1; day <= 7; ++day)
            w = std::max(w, metrics.horizontalAdvance(polish.dayName(day, QLocale::ShortFormat)));
        return w;
    };
    // Stops when the names fit or when the size is down to the limit, even if they are still too
    // wide. A font sized in pixels reports -1 points and is left as it is.
    while (widest() > column && font.pointSizeF() > kSmallestDayNamePoints)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    QTextCharFormat header = m_calendar->headerTextFormat();
    header.setFont(font);
    m_calendar->setHeaderTextFormat(header);
}

void TEditDateTimeForm::SetPrompt(const std::string& prompt)
{
    m_prompt->setText(QString::fromStdString(prompt));
    // Keeps the label as wide as its text; FormShow measures that width to decide whether the
    // dialog must grow.
    m_prompt->adjustSize();
}

void TEditDateTimeForm::Open()
{
    // The dialog is not modal, so showing it is not enough to bring it in front of the other
    // windows and give it the keyboard.
    show();
    raise();
    activateWindow();
}

void TEditDateTimeForm::FormShow()
{
    korvel::ApplyFont(m_edit, korvel::EditFont());
    m_edit->clear();
    korvel::ApplyFont(m_prompt, korvel::InfoFont());
    QFont promptFont = m_prompt->font();
    // Whole-number arithmetic, rounded down: 10 points become 12, and 9 become 10.
    promptFont.setPointSize(korvel::InfoFont().font.pointSize() * kPromptScalePercent / 100);
    m_prompt->setFont(promptFont);
    // The larger font changes the width of the label, which is measured further down.
    m_prompt->adjustSize();
    korvel::ApplyFont(m_save, korvel::InfoFont());
    korvel::ApplyFont(m_cancel, korvel::InfoFont());

    const DateTimeParts now = PartsOf(korvel::clock().localNow());
    calendar()->setSelectedDate(
        QDate(static_cast<int>(now.year), static_cast<int>(now.month), static_cast<int>(now.day)));
    m_hourSpin->setVisible(!DateOnly);
    m_minuteSpin->setVisible(!DateOnly);
    // The opening text carries the current seconds; the first edit sets them to 0, since
    // ParseDateTimeText does not read them.
    m_edit->setText(QString::fromStdString(FormatDateTimeText(now, DateOnly)));

    const int promptRight = m_prompt->x() + m_prompt->width();
    // Adds just the part that sticks out: a prompt ending at 340 in a client area of 300 makes the
    // window 40 wider. Centring comes after this so that it uses the final width.
    if (client()->width() < promptRight)
        resize(width() + promptRight - client()->width(), height());
    CentreOnScreen();
}

// Expects parts that passed IsValidDateTime, which also keeps the casts to int within range.
void TEditDateTimeForm::showValue(const DateTimeParts& parts, bool dateOnly)
{
    m_edit->setText(QString::fromStdString(FormatDateTimeText(parts, dateOnly)));
    calendar()->setSelectedDate(
        QDate(static_cast<int>(parts.year), static_cast<int>(parts.month), static_cast<int>(parts.day)));
}

// The one path by which the controls change the value. The change is applied before the check, so
// a calendar click can replace an impossible date such as 2024-02-31, while a typed hour of 25 is
// still refused.
void TEditDateTimeForm::edit(const std::function<void(DateTimeParts&)>& change, bool asDateTime)
{
    const std::string typed = u8(m_edit->text());
    DateTimeParts parts = ParseDateTimeText(korvel::AnsiFromUtf8(typed));
    change(parts);
    if (!IsValidDateTime(parts)) {
        // Without a dialog service the refusal is silent; either way the typed text stays for
        // correction.
        if (Dialogs())
            Dialogs()->message(MainCaption(), InvalidDateTimeMessage(typed), korvel::DialogButtons::Ok,
                               korvel::DialogIcon::Warning);
        return;
    }
    // The spin buttons pass true to keep the time in the text; the calendar and Enter follow
    // DateOnly.
    showValue(parts, asDateTime ? false : DateOnly);
}

void TEditDateTimeForm::MonthCalendar1Click()
{
    const QDate picked = calendar()->selectedDate();
    edit(
        [picked](DateTimeParts& p) {
            p.year = picked.year();
            p.month = picked.month();
            p.day = picked.day();
        },
        false);
}

void TEditDateTimeForm::Edit1KeyDown()
{
    // Changes nothing, but the round trip checks the text and puts it in the standard form:
    // 17.05.2024 8:30 becomes 2024-05-17 08:30:00 when a time is edited.
    edit([](DateTimeParts&) {}, false);
}

void TEditDateTimeForm::CSpinButton1UpClick()
{
    edit([](DateTimeParts& p) { p = HourUp(p); }, true);
}

void TEditDateTimeForm::CSpinButton1DownClick()
{
    edit([](DateTimeParts& p) { p = HourDown(p); }, true);
}

void TEditDateTimeForm::CSpinButton2UpClick()
{
    edit([](DateTimeParts& p) { p = MinuteUp(p); }, true);
}

void TEditDateTimeForm::CSpinButton2DownClick()
{
    edit([](DateTimeParts& p) { p = MinuteDown(p); }, true);
}

// Hands over the text as it stands, without parsing it, so the callback has to judge it. An answer
// of false keeps the dialog open.
void TEditDateTimeForm::ZapiszClick()
{
    if (!OnAccept) {
        close();
        return;
    }
    // The callback may hand the dialog a new one (the periodic report's
    // second date), so it runs from a copy.
    const DateAcceptFunction accept = OnAccept;
    if (accept(korvel::AnsiFromUtf8(u8(m_edit->text()))))
        close();
}

void TEditDateTimeForm::PrzerwijClick()
{
    // Closes without calling OnAccept, so the caller is not told.
    close();
}
