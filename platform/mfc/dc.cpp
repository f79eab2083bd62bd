/*
 * Creates a paint HDC sized to the widget and deletes it on destruction.
 */
#include "dc.h"

#include <QWidget>

CPaintDC::CPaintDC(QWidget* widget, QPainter* painter)
{
    m_hDC = CreatePaintDC(painter, widget->width(), widget->height());
}

CPaintDC::~CPaintDC()
{
    DeletePaintDC(m_hDC);
}
