#include "appsetup.h"
#include "form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    kit::Show<Form1>();
    return app.exec();
}
