#include "app/Editdatetime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEditDateTimeForm::TEditDateTimeForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("EditDateTimeForm"));
    setWindowTitle(QStringLiteral("Wprowadzanie daty i czasu"));
    resize(260, 120);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("Label1"));
    m_prompt->setGeometry(8, 8, 244, 18);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(8, 32, 244, 24);
    m_save = new QPushButton(QStringLiteral("Zapisz"), this);
    m_save->setObjectName(QStringLiteral("Zapisz"));
    m_save->setGeometry(8, 84, 100, 26);
    m_cancel = new QPushButton(QStringLiteral("Przerwij"), this);
    m_cancel->setObjectName(QStringLiteral("Przerwij"));
    m_cancel->setGeometry(152, 84, 100, 26);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}
