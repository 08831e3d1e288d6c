#pragma once
// TInfoForm: the transient four-line information window. It shows the
// interpretation of a one-byte status answer at the top left corner of the
// screen and closes itself when its countdown runs out, about 30 s after it
// was shown or last refreshed.

#include "shell/SecondaryForm.h"

class QLabel;
class QTimer;

class TInfoForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    // Label1..Label4 get the information font, stack below Label1 and are emptied.
    void ClearInfoLines();
    // Countdown back to its start value, Timer1 running.
    void RestartCountdown();
    // Text of Label<n>, n = 1..4; other n are ignored.
    void SetLine(int n, const QString& text);
    QString Line(int n) const;
    int Countdown() const { return m_countdown; }
    QTimer* Timer1() const { return m_timer; }

public slots:
    // One tick of Timer1 (every 10 s): counts down and closes the window when
    // the countdown is used up. Tests call it directly instead of waiting.
    void Timer1Timer();

protected:
    // At the top left corner of the screen, with a fresh countdown.
    void FormShow() override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_labels[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimer* m_timer = nullptr;
    int m_countdown = 0;
};
