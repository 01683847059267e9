/*
 * Reads, writes and deletes secrets as asynchronous keychain jobs. Each operation creates its own
 * job and hands it to start(), which sets the account, launches it and later turns its result into
 * an Answer for the callback. The jobs share only the service name and the context object that
 * ties their answers to the store's lifetime.
 */
#include "app/credential_store.h"

#include <QObject>
#include <qt6keychain/keychain.h>

namespace {

KeyStore::Outcome outcome_of(const QKeychain::Job* job) {
  switch (job->error()) {
    case QKeychain::NoError:
      return KeyStore::Outcome::done;
    case QKeychain::EntryNotFound:
      return KeyStore::Outcome::not_found;
    default:
      return KeyStore::Outcome::failed;
  }
}

void start(QKeychain::Job* job, QObject* context, const std::string& account, KeyStore::Callback done) {
  job->setKey(QString::fromStdString(account));
  // A plain-text file in place of the store would leave the keys readable on disk.
  job->setInsecureFallback(false);
  // The job deletes itself after finishing, so nobody here keeps or frees the pointer.
  job->setAutoDelete(true);
  QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job* finished) {
    KeyStore::Answer answer{outcome_of(finished), {}};
    // Only a read job carries text, and only on success; otherwise the answer's text stays empty.
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
      if (answer.outcome == KeyStore::Outcome::done) answer.text = read->textData().toStdString();
    }
    if (done) done(answer);
  });
  job->start();
}

}  // namespace

CredentialStore::CredentialStore(std::string service)
    : _service(std::move(service)), _context(std::make_unique<QObject>()) {}

CredentialStore::~CredentialStore() = default;

void CredentialStore::read(const std::string& account, Callback done) {
  start(new QKeychain::ReadPasswordJob(QString::fromStdString(_service)), _context.get(), account,
        std::move(done));
}

void CredentialStore::write(const std::string& account, const std::string& text, Callback done) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(_service));
  // The text must be in the job before start() launches it.
  job->setTextData(QString::fromStdString(text));
  start(job, _context.get(), account, std::move(done));
}

void CredentialStore::remove(const std::string& account, Callback done) {
  start(new QKeychain::DeletePasswordJob(QString::fromStdString(_service)), _context.get(), account,
        [done = std::move(done)](const Answer& answer) {
          // The wrapper itself is never empty, so the check in start() cannot notice a missing
          // callback; it is made here.
          if (!done) return;
          // Deleting what is not there leaves the store as wanted.
          done(answer.outcome == Outcome::not_found ? Answer{Outcome::done, {}} : answer);
        });
}
