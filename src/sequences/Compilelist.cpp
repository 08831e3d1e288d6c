#include "sequences/Compilelist.h"

#include <QPlainTextEdit>

TCompileListForm::TCompileListForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CompileListForm"));
    setWindowTitle(QStringLiteral("Wynik kompilacji"));
    resize(643, 130);
    m_screen = new QPlainTextEdit(this);
    m_screen->setObjectName(QStringLiteral("Ekran"));
    m_screen->setGeometry(4, 2, 637, 117);
}
