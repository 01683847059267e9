#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;

// Asks which deck and note type new notes go to, the first time a word goes to Anki.
// Shown with open(), never exec(): the event loop goes on while it is up.
class AnkiChooser : public QDialog {
  Q_OBJECT

 public:
  // `cut`: Anki has more names than were given, which the dialog says.
  AnkiChooser(const std::vector<std::string>& decks, const std::vector<std::string>& models,
              const std::string& deck, const std::string& model, QWidget* parent, bool cut = false);

  QComboBox* deck_box() const { return _decks; }
  QComboBox* model_box() const { return _models; }
  std::string deck() const;
  std::string model() const;

 private:
  QComboBox* _decks;
  QComboBox* _models;
};
