#include "entities/Podmioty.h"

TPodmiotyForm::TPodmiotyForm(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("PodmiotyForm"));
    setWindowTitle(QStringLiteral("Lista podmiotów"));
    resize(268, 218);
}
