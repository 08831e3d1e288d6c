#include "app/Editdatetime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEditDateTimeForm::TEditDateTimeForm(QWidget* parent)
    : SecondaryForm(parent, "EditDateTimeForm", QStringLiteral("Wprowadzanie daty i czasu"), QSize(260, 120),
                    TitleButtons::None)
{
    m_prompt = new QLabel(client());
    m_prompt->setObjectName(QStringLiteral("Label1"));
    m_prompt->setGeometry(8, 8, 244, 18);
    m_edit = new QLineEdit(client());
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(8, 32, 244, 24);
    m_save = new QPushButton(QStringLiteral("Zapisz"), client());
    m_save->setObjectName(QStringLiteral("Zapisz"));
    m_save->setGeometry(8, 84, 100, 26);
    m_cancel = new QPushButton(QStringLiteral("Przerwij"), client());
    m_cancel->setObjectName(QStringLiteral("Przerwij"));
    m_cancel->setGeometry(152, 84, 100, 26);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}
