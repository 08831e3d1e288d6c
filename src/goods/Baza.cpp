#include "goods/Baza.h"

TBazaForm::TBazaForm(QWidget* parent)
    : SecondaryForm(parent, "BazaForm", QStringLiteral("Wysłanie zapytania o towar    "), QSize(494, 210),
                    TitleButtons::MinMax)
{
}
