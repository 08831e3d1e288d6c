#include "sequences/Sender.h"

TSenderForm::TSenderForm(QWidget* parent)
    : SecondaryForm(parent, "SenderForm", QStringLiteral("Wysyłanie plików binarnych."), QSize(234, 214),
                    TitleButtons::MinMax,
                    BoundFields{&ConfigType::SenderTop, &ConfigType::SenderLeft, &ConfigType::SenderWidth,
                                &ConfigType::SenderHeight, &ConfigType::SenderShowing})
{
    setMinimumSize(188, 240);
}
