#pragma once
// TErrorForm: the printer error dictionary. The technician types an error
// number and reads its description, recomputed at every typed character.

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;

class TErrorForm : public QWidget {
    Q_OBJECT
public:
    explicit TErrorForm(QWidget* parent = nullptr);

    // Handles one typed character before the edit applies it: the description
    // of the number in the edit's text followed by that character.
    void Edit1KeyPress(QChar key);

public slots:
    void Zamknij1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormResize();

    QMenuBar* m_menu = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;
    QPlainTextEdit* m_screen = nullptr;
};
