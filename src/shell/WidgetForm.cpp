/*
 * Finds a control by objectName at each call and lets the first matching widget type decide how
 * its text is read or set. No control is remembered between calls, so controls may come and go
 * while the form is in use.
 */
#include "shell/WidgetForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/Ibuffer.h"

namespace korvel {

namespace {

std::string u8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

QWidget* WidgetForm::widget(const std::string& name) const
{
    if (name.empty() || !m_root)
        return nullptr;
    return m_root->findChild<QWidget*>(QString::fromStdString(name));
}

bool WidgetForm::hasField(const std::string& name) const
{
    return widget(name) != nullptr;
}

// An unknown name, an unsupported control and an empty control all give an empty text; hasField
// tells the first case apart.
std::string WidgetForm::fieldText(const std::string& name) const
{
    QWidget* w = widget(name);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return u8(e->text());
    if (auto* l = qobject_cast<QLabel*>(w))
        return u8(l->text());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return u8(c->currentText());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? "1" : "0";
    if (auto* p = qobject_cast<QPushButton*>(w))
        return u8(p->text());
    return {};
}

bool WidgetForm::setFieldText(const std::string& name, const std::string& text)
{
    QWidget* w = widget(name);
    const QString t = QString::fromStdString(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
        // Setting the text leaves the cursor at its end, which would scroll a long text out of
        // view at its start.
        e->setCursorPosition(0);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
        l->adjustSize();
        return true;
    }
    // In a fixed list, a text that matches no entry gives index -1 and so clears the selection.
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(t);
        else
            c->setCurrentIndex(c->findText(t));
        return true;
    }
    if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->setChecked(LeadingInt(text) > 0);
        return true;
    }
    if (auto* p = qobject_cast<QPushButton*>(w)) {
        p->setText(t);
        return true;
    }
    return false;
}

} // namespace korvel
