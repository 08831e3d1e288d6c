#pragma once
// TInfoForm: the transient four-line information window. It shows the
// interpretation of a one-byte status answer and closes itself after its
// countdown runs out (about 30 s after the last update).

#include <QWidget>

class QLabel;
class QTimer;

class TInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    // Gives the four labels the information font, stacks them below Label1
    // and empties them.
    void ClearInfoLines();
    // Countdown back to its start value, timer running.
    void RestartCountdown();
    // Sets the text of Label1..Label4 (n = 1..4).
    void SetLine(int n, const QString& text);
    QString Line(int n) const;
    int Countdown() const { return m_countdown; }
    QTimer* Timer() const { return m_timer; }

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void storeBounds();

    QLabel* m_labels[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimer* m_timer = nullptr;
    int m_countdown = 0;
};
