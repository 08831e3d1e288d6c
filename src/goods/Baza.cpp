#include "goods/Baza.h"

TBazaForm::TBazaForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("BazaForm"));
    setWindowTitle(QStringLiteral("Wysłanie zapytania o towar    "));
    resize(494, 210);
}
