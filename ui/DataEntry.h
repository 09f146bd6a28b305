// DataEntry: a tagged reference through which a panel's focus ring treats a one-line Field
// (type 0) and a multi-line TextBox (type 1) alike. It owns nothing.
#pragma once
#include "ui/Point.h"
#include "ui/gfx_alloc.h"

#include <cstdint>

class DataEntry {
  public:
    VK_GFX_ALLOCATED

    DataEntry(uint8_t type, void* widget) : m_type(type), m_widget(widget) {}
    ~DataEntry() {}

    int Render();
    void HaltRender();
    Point HitTest(Point display_point);
    int Focus(Point relative);
    void FocusOff();
    void FocusOn();
    int NewChar(int key, int* used);

    uint8_t type() const { return m_type; }
    void* widget() const { return m_widget; }

  private:
    void Unexpected(const char* operation) const;

    uint8_t m_type;
    void* m_widget;
};
