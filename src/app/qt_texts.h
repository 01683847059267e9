#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts (file dialogs, the text view's context menu, message box buttons) in the
// interface's language, Japanese, from the translations installed with Qt. Returns the
// installed translator, owned by `app`, or null when the translations are not installed:
// Qt then speaks English.
QTranslator* install_qt_texts(QCoreApplication* app);
