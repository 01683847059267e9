#include "app/instance_message.h"
#include "app/main_window.h"
#include "app/qt_texts.h"
#include "app/read_anywhere.h"
#include "app/single_instance.h"
#include "common/platform.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // The API keys are in memory for the whole run: a core dump would hold them.
  platform::disable_core_dumps();
  QApplication app(argc, argv);
  // Qt's own options are taken out of the list by now.
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments().mid(1)) args.push_back(arg.toStdString());
  const instance::Arguments parsed = instance::parse_arguments(args);
  if (!parsed.message) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  // A program already running takes the work over, and this one ends.
  const std::string socket = InstanceServer::socket_path();
  if (!socket.empty() && InstanceServer::hand_over(socket, *parsed.message) == InstanceServer::HandOver::taken) return 0;

  // Qt's dialogs and menus in the interface's language.
  install_qt_texts(&app);
  // Names the desktop entry that an install puts in place.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmori_uk"));
  // Built in: a theme's copy may be an SVG that no icon engine here can draw.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmori_uk.png")));
  MainWindow window;
  ReadAnywhere anywhere(window);
  InstanceServer server(socket);
  // Without a private folder for the socket, or with another program answering there, this one runs alone.
  if (!socket.empty()) server.listen();
  QObject::connect(&server, &InstanceServer::arrived, &anywhere, &ReadAnywhere::handle);
  window.show();
  if (parsed.message->kind != instance::Kind::show) {
    QMetaObject::invokeMethod(&anywhere, [&anywhere, message = *parsed.message] { anywhere.handle(message); },
                              Qt::QueuedConnection);
  }
  return app.exec();
}
