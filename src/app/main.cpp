#include "app/main_window.h"
#include "app/qt_texts.h"
#include "common/platform.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  // The API keys are in memory for the whole run: a core dump would hold them.
  platform::disable_core_dumps();
  QApplication app(argc, argv);
  // Qt's dialogs and menus in the interface's language.
  install_qt_texts(&app);
  // Names the desktop entry that an install puts in place.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmori_uk"));
  // Built in: a theme's copy may be an SVG that no icon engine here can draw.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmori_uk.png")));
  int code = 0;
  {
    MainWindow window;
    window.show();
    code = app.exec();
  }  // the window is gone: the learner's files are written or handed back
  // Ends without running destructors: a worker left running (a search, the names' first
  // build) must not find the tables it reads destroyed under it.
  std::fflush(nullptr);
  std::_Exit(code);
}
