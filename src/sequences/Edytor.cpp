#include "sequences/Edytor.h"

TEdytorForm::TEdytorForm(QWidget* parent)
    : SecondaryForm(parent, "EdytorForm", QStringLiteral("Edycja sekwencji binarnych do drukarki."),
                    QSize(346, 281), TitleButtons::MinMax,
                    BoundFields{&ConfigType::EditTop, &ConfigType::EditLeft, &ConfigType::EditWidth,
                                &ConfigType::EditHeight, &ConfigType::EditShowing})
{
}
