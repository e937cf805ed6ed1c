#pragma once

#include "forms.h"

// The hardware set-up window: pictures of the unit, the cable and the adapter, and the steps of
// connecting them. Its OK button leads back to the help menu window.
class Form5 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form5();

  private:
    void Command1_Click();
};
