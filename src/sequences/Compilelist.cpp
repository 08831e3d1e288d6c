#include "sequences/Compilelist.h"

#include <QPlainTextEdit>

TCompileListForm::TCompileListForm(QWidget* parent)
    : SecondaryForm(parent, "CompileListForm", QStringLiteral("Wynik kompilacji"), QSize(643, 130),
                    TitleButtons::WithClose)
{
    m_screen = new QPlainTextEdit(client());
    m_screen->setObjectName(QStringLiteral("Ekran"));
    m_screen->setGeometry(4, 2, 637, 117);
}
