// Who gets a connection (see connection_table.h).
#include "connection_table.h"

namespace sorcom_panel {

bool ConnectionTable::Admit(const std::shared_ptr<Connection>& c) {
  std::vector<std::shared_ptr<Connection>> shed;
  bool admitted = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    size_t strangers = 0;
    for (const Entry& e : entries_) strangers += e.trusted ? 0 : 1;
    // Room for one more stranger and one more connection, made by closing the strangers
    // that waited longest.
    auto it = entries_.begin();
    while ((strangers + 1 > strangers_ || entries_.size() + 1 > most_) && it != entries_.end()) {
      if (it->trusted) {
        ++it;
        continue;
      }
      if (auto old = it->connection.lock()) shed.push_back(std::move(old));
      it = entries_.erase(it);
      --strangers;
    }
    if (entries_.size() + 1 > most_) {
      admitted = false;
    } else {
      entries_.push_back(Entry{c, c.get(), false});
    }
  }
  for (auto& s : shed) s->Shed();
  return admitted;
}

void ConnectionTable::Replace(const Connection* old, const std::shared_ptr<Connection>& now) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& e : entries_) {
    if (e.key == old) e = Entry{now, now.get(), false};
  }
}

void ConnectionTable::Trust(const Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& e : entries_) {
    if (e.key == c) e.trusted = true;
  }
}

void ConnectionTable::Leave(const Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.remove_if([c](const Entry& e) { return e.key == c; });
}

std::vector<std::shared_ptr<Connection>> ConnectionTable::All() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Connection>> out;
  for (const Entry& e : entries_) {
    if (auto c = e.connection.lock()) out.push_back(std::move(c));
  }
  return out;
}

size_t ConnectionTable::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

size_t ConnectionTable::strangers() const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const Entry& e : entries_) n += e.trusted ? 0 : 1;
  return n;
}

}  // namespace sorcom_panel
