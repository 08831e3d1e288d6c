#pragma once
// Pieces the editor and sender windows share: the window's controls as the
// named fields of their logic, a text area with line numbers, a label that
// reports clicks, and the menu items built from a name, caption and handler.

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <string>

#include "platform/Form.h"
#include "shell/ElidedLabel.h"

class QPaintEvent;
class QResizeEvent;

namespace korvel {

// The controls below a widget found by objectName: labels, text areas and
// line edits, with their texts in UTF-8. A text area's lines are separated
// by LF, and its text is taken raw (no-break spaces stay what they are).
class WidgetFields : public Form {
public:
    explicit WidgetFields(QWidget* root) : m_root(root) {}
    bool hasField(const std::string& name) const override;
    std::string fieldText(const std::string& name) const override;
    bool setFieldText(const std::string& name, const std::string& text) override;

private:
    QWidget* m_root;
};

// The text of a text area, lines separated by LF.
QString PlainText(const QPlainTextEdit* edit);

// A text area without word wrap, with both scroll bars and, when asked, the
// line numbers (from 0) in a margin on its left.
class EditorArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditorArea(QWidget* parent, bool lineNumbers = false);
    // Puts the cursor at the start of the line (index from 0) and shows it.
    void GoToLine(int line);
    int NumberAreaWidth() const;
    void PaintNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMargin();
    QWidget* m_numbers = nullptr;
};

// A label that tells when it is clicked.
class ClickLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent, Qt::TextElideMode mode = Qt::ElideNone) : ElidedLabel(parent, mode)
    {
    }
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A menu item with its objectName; `receiver`'s slot runs when it is chosen.
template <typename Receiver, typename Slot>
QAction* MenuItem(QWidget* menu, Receiver* receiver, const char* name, const char* caption, Slot slot)
{
    auto* action = new QAction(QString::fromUtf8(caption), menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

} // namespace korvel
