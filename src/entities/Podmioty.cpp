#include "entities/Podmioty.h"

TPodmiotyForm::TPodmiotyForm(QWidget* parent)
    : SecondaryForm(parent, "PodmiotyForm", QStringLiteral("Lista podmiotów"), QSize(268, 218),
                    TitleButtons::MinMax,
                    BoundFields{&ConfigType::PodTop, &ConfigType::PodLeft, &ConfigType::PodWidth,
                                &ConfigType::PodHeight, &ConfigType::PodShowing})
{
}
