#include "app/poster.h"

#include <QMetaObject>
#include <QObject>

Poster::Poster(QObject* receiver) : _receiver(receiver) {}

void Poster::post(std::function<void()> closure) {
  // Held while posting, so that shut() cannot complete in the middle of a post.
  std::lock_guard guard(_lock);
  if (!_receiver) return;
  QMetaObject::invokeMethod(_receiver, std::move(closure), Qt::QueuedConnection);
}

void Poster::shut() {
  std::lock_guard guard(_lock);
  _receiver = nullptr;
}
