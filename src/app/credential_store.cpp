#include "app/credential_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

struct CredentialStore::Outcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString text;
};

CredentialStore::CredentialStore(std::string service, std::chrono::milliseconds time_out)
    : _service(std::move(service)), _time_out(time_out) {}

std::optional<std::string> CredentialStore::read(const std::string& account) {
  if (!_available) return std::nullopt;
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(_service));
  job->setKey(QString::fromStdString(account));
  const Outcome outcome = _run(job);
  if (outcome.finished && outcome.error == QKeychain::NoError)
    return outcome.text.toStdString();
  if (!(outcome.finished && outcome.error == QKeychain::EntryNotFound)) _note_failure(outcome);
  return std::nullopt;
}

bool CredentialStore::write(const std::string& account, const std::string& text) {
  if (!_available) return false;
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(_service));
  job->setKey(QString::fromStdString(account));
  job->setTextData(QString::fromStdString(text));
  const Outcome outcome = _run(job);
  if (outcome.finished && outcome.error == QKeychain::NoError) return true;
  _note_failure(outcome);
  return false;
}

bool CredentialStore::remove(const std::string& account) {
  if (!_available) return false;
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(_service));
  job->setKey(QString::fromStdString(account));
  const Outcome outcome = _run(job);
  if (outcome.finished &&
      (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
    return true;
  _note_failure(outcome);
  return false;
}

CredentialStore::Outcome CredentialStore::_run(QKeychain::Job* job) {
  // A plain-text file in place of the store would leave the keys readable on disk.
  job->setInsecureFallback(false);
  job->setAutoDelete(false);

  // error() reads NoError while the job is pending, so completion is tracked here.
  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* done) {
    outcome->finished = true;
    outcome->error = done->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) outcome->text = read->textData();
    loop.quit();
  });
  job->start();
  if (!outcome->finished) {
    timer.start(_time_out);
    // User input waits, so a click cannot re-enter the caller while the store answers.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  if (outcome->finished) {
    delete job;
  } else {
    // The job may still be in the back end's hands; it deletes itself if it ever ends.
    job->setAutoDelete(true);
  }
  return *outcome;
}

void CredentialStore::_note_failure(const Outcome& outcome) {
  if (!outcome.finished) {
    _available = false;
    return;
  }
  switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
      _available = false;
      break;
    default:
      break;
  }
}
