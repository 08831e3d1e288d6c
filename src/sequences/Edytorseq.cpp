#include "sequences/Edytorseq.h"

TEdytorSeqForm::TEdytorSeqForm(QWidget* parent)
    : SecondaryForm(parent, "EdytorSeqForm", QStringLiteral("Edycja sekwencji do drukarki."), QSize(346, 227),
                    TitleButtons::MinMax,
                    BoundFields{&ConfigType::EditSeqTop, &ConfigType::EditSeqLeft, &ConfigType::EditSeqWidth,
                                &ConfigType::EditSeqHeight, &ConfigType::EditSeqShowing})
{
}
