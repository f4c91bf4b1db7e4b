// The connections the server holds, and who gets one. At most `most` at once; of those at
// most `strangers` that have not shown the token yet. A new connection beyond either bound
// closes the stranger's connection that has waited longest (a half-open connection of
// anyone's cannot keep the page out: the page's own new connection is always the
// newest); when every connection belongs to the page, the new one is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace sorcom_panel {

class Connection {
 public:
  virtual ~Connection() = default;
  // Closes the connection soon (from any thread).
  virtual void Shed() = 0;
};

class ConnectionTable {
 public:
  ConnectionTable(size_t most, size_t strangers) : most_(most), strangers_(strangers) {}

  // A new connection, a stranger until Trust. False when it must be refused; the
  // connections to shed for it are closed before this returns.
  bool Admit(const std::shared_ptr<Connection>& c);
  // `now` carries on the connection `old` (an upgrade), as a stranger until Trust.
  void Replace(const Connection* old, const std::shared_ptr<Connection>& now);
  // The connection showed the token.
  void Trust(const Connection* c);
  void Leave(const Connection* c);
  // Every connection still held (to close them all).
  std::vector<std::shared_ptr<Connection>> All();
  size_t size() const;
  size_t strangers() const;

 private:
  struct Entry {
    std::weak_ptr<Connection> connection;
    const Connection* key;
    bool trusted;
  };
  mutable std::mutex mu_;
  size_t most_, strangers_;
  std::list<Entry> entries_;  // oldest first
};

}  // namespace sorcom_panel
