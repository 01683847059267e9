/*
 * Builds a modal-style form of two drop-down lists and two buttons, and gives back the chosen
 * names as text. list_box fills each list and preselects the name passed in; the constructor lays
 * them out and ties the buttons to the dialog's accept and reject. deck() and model() read the
 * boxes at the time of the call, so they're meant for after acceptance.
 */
#include "app/anki_chooser.h"

#include "anki/anki_connect.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The box has no parent yet; it gets one when the constructor puts it in the dialog's layout.
QComboBox* list_box(const std::vector<std::string>& names, const std::string& current) {
  auto* box = new QComboBox;
  // Up to AnkiConnect::MAX_NAMES names: shown as plain text, the popup sized without
  // measuring every name.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(24);
  for (const std::string& name : names) box->addItem(QString::fromStdString(name));
  const int at = box->findText(QString::fromStdString(current));
  // findText gives -1 for a name that is no longer in the list, and the box then stays on its
  // first item.
  if (at >= 0) box->setCurrentIndex(at);
  return box;
}

}  // namespace

AnkiChooser::AnkiChooser(const std::vector<std::string>& decks, const std::vector<std::string>& models,
                         const std::string& deck, const std::string& model, QWidget* parent, bool cut)
    : QDialog(parent), _decks(list_box(decks, deck)), _models(list_box(models, model)) {
  setObjectName("anki_chooser");
  setWindowTitle(QStringLiteral("Ankiに追加"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("単語を入れるデッキとノートタイプ（1番目の欄に見出し語、2番目に意味）:")));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("デッキ:"), _decks);
  form->addRow(QStringLiteral("ノートタイプ:"), _models);
  column->addLayout(form);
  if (cut) {
    auto* note = new QLabel(QStringLiteral("Ankiの名前が多すぎるため、最初の%1件だけを表示しています。")
                                .arg(static_cast<qulonglong>(AnkiConnect::MAX_NAMES)));
    note->setObjectName("anki_chooser_cut");
    note->setTextFormat(Qt::PlainText);
    column->addWidget(note);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // With either list empty, OK stays disabled, since there'd be no name to return for it.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(_decks->count() > 0 && _models->count() > 0);
  column->addWidget(buttons);
}

std::string AnkiChooser::deck() const { return _decks->currentText().toStdString(); }

std::string AnkiChooser::model() const { return _models->currentText().toStdString(); }
