#pragma once

#include "forms.h"

// The file picture window: a screenshot of the file-open dialog in front of the main window. Its
// OK button leads back to the software usage window.
class Form9 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form9();

  private:
    void Command1_Click();
};
