// Work taken in order by one thread, its owner, and done ahead of its turn by
// threads of its own once the work is seen to wait (for a disk, a server, a
// cloud): the waits of many items then overlap, and each result is still taken
// in its turn. One engine for the walk's listings, the reading and the writing.
//
// The rule of work ahead: what a thread does ahead of an item's turn may be
// done again in that turn, or thrown away, without any trace. So work done
// ahead must never remove, replace or truncate anything that it did not create
// itself in this run; what it cannot do under that rule it leaves to the turn.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/cores.h"
#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace converter::util {

// How much work goes ahead, and when.
struct Policy {
  // Items under way at once, the owner's own among them, once the work waits:
  // the waits that overlap, whatever the cores.
  size_t threads = 16;
  // Work that waits takes this long an item, on average over the last `recent`.
  std::chrono::microseconds slow{1000};
  int recent = 8;
  // Items asked for and not taken, at most.
  size_t window = 32;
  // Their weight together, at most, among those started ahead (but always one).
  size_t weight = std::numeric_limits<size_t>::max();
  // Work that computes as well: a thread a core it may use (usable_cores(), at
  // most kMostCores) from the start, beside the owner, which leaves to them what they may start and takes
  // in order what they did; more threads once it waits.
  bool computes = false;
};

// More cores than this only wait for the disk and the owner.
inline constexpr unsigned kMostCores = 8;

namespace detail {
inline thread_local bool in_turn = false;
}  // namespace detail

// Whether the calling thread's work is an item in its turn: the owner doing,
// in take(), the item it takes, which no thread started (in InOrder: the run's
// first). What work ahead of its turn must keep to for the turns' sake (the
// room it leaves on a disk) the turn itself need not.
inline bool in_its_turn() { return detail::in_turn; }

// Sets in_its_turn() for the calling thread while it lives.
class TurnScope {
 public:
  explicit TurnScope(bool in_turn) : saved_(std::exchange(detail::in_turn, in_turn)) {}
  ~TurnScope() { detail::in_turn = saved_; }
  TurnScope(const TurnScope&) = delete;
  TurnScope& operator=(const TurnScope&) = delete;

 private:
  bool saved_;
};

// The time an item takes, on average over the last few: each new one weighs
// 1/newest_share, so that one item held up for a moment does not count as waiting.
class RecentAverage {
 public:
  explicit RecentAverage(int newest_share) : share_(std::max(newest_share, 1)) {}
  void add(std::chrono::nanoseconds time) { average_ += (time - average_) / share_; }
  bool at_least(std::chrono::nanoseconds time) const { return average_ >= time; }

 private:
  int share_;
  std::chrono::nanoseconds average_{0};
};

// What an item's work came to: its result or its exception. The one place
// where an exception of work done on one thread is carried to the thread whose
// turn it is, there to be thrown by take().
template <class Result>
class Outcome {
  // Handed between threads under a lock and out of take(): a move that threw
  // there would lose an item or end the program on a thread.
  static_assert(std::is_nothrow_move_constructible_v<Result>, "a result must move without throwing");

 public:
  template <class Work>
  static Outcome of(Work&& work) {
    Outcome outcome;
    try {
      outcome.result_.emplace(work());
    } catch (...) {  // std::bad_alloc included: its turn ends the run, as it would without threads
      outcome.error_ = std::current_exception();
    }
    return outcome;
  }
  Result take() && {
    if (error_) std::rethrow_exception(error_);
    return std::move(*result_);
  }

 private:
  std::optional<Result> result_;
  std::exception_ptr error_;
};

// Items named by Key: the owner asks for those it will take (ask), in the
// order it wants them done ahead, and takes each once (take). work must be
// safe to call on several threads at once; weight(key) is its share of
// policy.weight, taken when the key is asked for, outside the lock. Every
// exception of work, on whichever thread, is thrown by take() of its key,
// where a run that does one thing after the other throws it.
template <class Key, class Result>
class WaitingWork {
  // The threads find their entries by key under the lock, and hand keys over.
  static_assert(noexcept(std::declval<const Key&>() < std::declval<const Key&>()), "a key must compare without throwing");
  static_assert(std::is_nothrow_move_constructible_v<Key>, "a key must move without throwing");

 public:
  using Work = std::function<Result(const Key&)>;
  using Weight = std::function<size_t(const Key&)>;

  WaitingWork(Policy policy, Work work, Weight weight = {})
      : policy_(policy), work_(std::move(work)), weight_(std::move(weight)), average_(policy.recent) {
    threads_.reserve(std::max<size_t>(policy_.threads, 1));
    if (policy_.computes) {
      const size_t cores = std::min(usable_cores(), static_cast<size_t>(kMostCores));
      try {
        start_threads(std::min(cores + 1, policy_.threads));
      } catch (...) {  // no destructor runs for what was not made: the threads started stop here
        stop();
        throw;
      }
    }
  }
  WaitingWork(const WaitingWork&) = delete;
  WaitingWork& operator=(const WaitingWork&) = delete;
  ~WaitingWork() { stop(); }  // what was not taken goes with entries_ after

  // Asks for key to be done ahead, after those asked before it: a hint, which
  // never throws. False, and nothing asked, while nothing goes ahead (the work
  // did not wait yet, or drop_ahead) or the window is full, or where the
  // weight or the memory for the key failed. May be called by work itself.
  bool ask(const Key& key) noexcept EXCLUDES(mu_) {
    size_t weight = 1;
    if (weight_) {
      {
        MutexLock lock(&mu_);
        if (!takes_asks()) return false;
        if (entries_.contains(key)) return true;
      }
      try {
        weight = weight_(key);
      } catch (...) {
        return false;  // the key is done in its turn
      }
    }
    {
      MutexLock lock(&mu_);
      if (!takes_asks()) return false;
      if (entries_.contains(key)) return true;
      try {
        queue_.push_back(key);  // first: an entry without its place in the queue would never start
        entries_.try_emplace(key, weight);
      } catch (...) {
        return false;  // a place in the queue without its entry is skipped (may_start)
      }
      if (threads_waiting_ == 0) return true;
    }
    room_.notify_one();  // which wakes the next, if it too may start (run)
    return true;
  }

  // The result of key's work: done ahead, waited for, or, if no thread started
  // it, done here (where the work computes: unless a thread may start it now,
  // the owner's core being the one that takes). Its exception is thrown here.
  Result take(const Key& key) EXCLUDES(mu_) {
    std::optional<Outcome<Result>> ahead;
    bool wake = false;
    bool waits = false;
    {
      MutexLock lock(&mu_);
      std::optional<State> state = state_of(key);
      if (state == State::Queued && !(policy_.computes && !threads_.empty() && starts_next(key))) {
        forget(key);  // done here; its place in the queue is skipped
        state.reset();
      }
      if (state) {
        owner_waits_ = true;
        done_.wait(&mu_, [&] {
          mu_.assert_held();
          return state_of(key) == State::Done;
        });
        owner_waits_ = false;
        ahead.emplace(take_outcome(key));
        wake = threads_waiting_ > 0;
        waits = average_.at_least(policy_.slow);
      }
    }
    if (ahead) {
      if (wake) room_.notify_one();
      if (waits) more_threads();
      return std::move(*ahead).take();
    }
    const auto start = std::chrono::steady_clock::now();
    Outcome<Result> outcome = Outcome<Result>::of([&] {
      TurnScope turn(true);
      return work_(key);
    });
    {
      MutexLock lock(&mu_);
      average_.add(std::chrono::steady_clock::now() - start);
      waits = average_.at_least(policy_.slow);
    }
    if (waits) more_threads();
    return std::move(outcome).take();
  }

  // Waits for the items under way, destroys every result not taken and does
  // nothing ahead until resume(); what is asked for meanwhile is refused.
  void drop_ahead() EXCLUDES(mu_) {
    std::map<Key, Entry> dropped;
    {
      MutexLock lock(&mu_);
      paused_ = true;
      owner_waits_ = true;
      done_.wait(&mu_, [&] {
        mu_.assert_held();
        return under_way_ == 0;
      });
      owner_waits_ = false;
      dropped.swap(entries_);
      queue_.clear();
      weight_ahead_ = 0;
    }
    // dropped goes here, outside the lock: destroying a result may wait for the system.
  }
  void resume() EXCLUDES(mu_) {
    {
      MutexLock lock(&mu_);
      paused_ = false;
    }
    room_.notify_all();
  }

  // Whether a thread started an item that is not taken yet (under way or done):
  // whether work ahead holds anything now. An item merely asked for holds
  // nothing, and none starts while drop_ahead() is in force.
  bool any_started() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    return under_way_ > 0 || any_done();
  }

 private:
  // Lets the threads finish the items under way and joins them.
  void stop() EXCLUDES(mu_) {
    {
      MutexLock lock(&mu_);
      stop_ = true;
    }
    room_.notify_all();
    threads_.clear();  // joins
  }

  enum class State { Queued, UnderWay, Done };
  // Reached only through entries_, by the helpers below, so that the analysis
  // sees each access made with mu_ held: none keeps a reference past the lock.
  struct Entry {
    explicit Entry(size_t weight) : weight(weight) {}
    State state = State::Queued;
    size_t weight;
    std::optional<Outcome<Result>> outcome;  // once Done
  };

  // REQUIRES: mu_ held. The state of key's entry; none if it has none.
  std::optional<State> state_of(const Key& key) const REQUIRES(mu_) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.state;
  }
  // REQUIRES: mu_ held. Whether an item is done and not taken.
  bool any_done() const REQUIRES(mu_) {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.second.state == State::Done; });
  }
  // REQUIRES: mu_ held. Removes key's entry, which is queued.
  void forget(const Key& key) REQUIRES(mu_) { entries_.erase(key); }
  // REQUIRES: mu_ held. Starts the first item in the queue, which may_start();
  // returns its key.
  Key start_first() REQUIRES(mu_) {
    Key key = std::move(queue_.front());
    queue_.pop_front();
    Entry& entry = entries_.find(key)->second;
    entry.state = State::UnderWay;
    weight_ahead_ += entry.weight;
    ++under_way_;
    return key;
  }
  // REQUIRES: mu_ held. Ends key's item, which is under way, with its outcome.
  void finish(const Key& key, Outcome<Result>&& outcome) REQUIRES(mu_) {
    Entry& entry = entries_.find(key)->second;
    entry.outcome.emplace(std::move(outcome));
    entry.state = State::Done;
    --under_way_;
  }
  // REQUIRES: mu_ held. The outcome of key's item, which is done; its entry goes.
  Outcome<Result> take_outcome(const Key& key) REQUIRES(mu_) {
    auto it = entries_.find(key);
    Outcome<Result> outcome = std::move(*it->second.outcome);
    weight_ahead_ -= it->second.weight;
    entries_.erase(it);
    return outcome;
  }

  // REQUIRES: mu_ held. Whether ask() may add an item now.
  bool takes_asks() const REQUIRES(mu_) { return ahead_ && !paused_ && !stop_ && entries_.size() < policy_.window; }

  // REQUIRES: mu_ held. Whether key is the item a thread may start now.
  bool starts_next(const Key& key) REQUIRES(mu_) {
    return may_start() && !(queue_.front() < key) && !(key < queue_.front());
  }

  // REQUIRES: mu_ held. Whether a thread may start the first item in the queue
  // now; items the owner took meanwhile leave the queue here.
  bool may_start() REQUIRES(mu_) {
    while (!queue_.empty()) {
      auto it = entries_.find(queue_.front());
      if (it != entries_.end() && it->second.state == State::Queued) {
        if (paused_) return false;
        return weight_ahead_ == 0 || it->second.weight <= policy_.weight - std::min(weight_ahead_, policy_.weight);
      }
      queue_.pop_front();
    }
    return false;
  }

  // Once the work waits: as many threads as the policy allows. Owner only.
  // Its std::bad_alloc is the caller's turn's.
  void more_threads() {
    if (!refused_ && threads_.size() + 1 < policy_.threads) start_threads(policy_.threads);
  }

  // Starts threads until `wanted` items may be under way at once, the owner's
  // among them. A thread the system refuses means working with those there
  // are; no memory for one is std::bad_alloc, as anywhere. Owner only.
  void start_threads(size_t wanted) EXCLUDES(mu_) {
    while (threads_.size() + 1 < wanted) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        refused_ = true;  // no more: those started do the work
        break;
      }
      MutexLock lock(&mu_);
      ahead_ = true;
    }
  }

  // A thread's loop: the next item asked for, while there is room.
  void run() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    for (;;) {
      ++threads_waiting_;
      room_.wait(&mu_, [&] {
        mu_.assert_held();
        return stop_ || may_start();
      });
      --threads_waiting_;
      if (stop_) return;
      const Key key = start_first();
      if (threads_waiting_ > 0 && may_start()) room_.notify_one();
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      // Every allocation of the item is in here: its failure is its turn's.
      Outcome<Result> outcome = Outcome<Result>::of([&] { return work_(key); });
      lock.lock();
      average_.add(std::chrono::steady_clock::now() - start);
      finish(key, std::move(outcome));
      if (owner_waits_) done_.notify_one();
    }
  }

  const Policy policy_;
  const Work work_;
  const Weight weight_;
  Mutex mu_;
  CondVar done_;  // for the owner: an item done, or none under way
  CondVar room_;  // for the threads: an item may be started
  std::map<Key, Entry> entries_ GUARDED_BY(mu_);  // asked for and not taken
  std::deque<Key> queue_ GUARDED_BY(mu_);         // asked for, in order; some taken since
  RecentAverage average_ GUARDED_BY(mu_);         // of every item's work
  size_t under_way_ GUARDED_BY(mu_) = 0;          // on the threads
  size_t weight_ahead_ GUARDED_BY(mu_) = 0;       // of the items started ahead, not taken
  size_t threads_waiting_ GUARDED_BY(mu_) = 0;    // for room_
  bool owner_waits_ GUARDED_BY(mu_) = false;      // for done_
  bool ahead_ GUARDED_BY(mu_) = false;            // threads run: asks are taken
  bool paused_ GUARDED_BY(mu_) = false;
  bool stop_ GUARDED_BY(mu_) = false;
  bool refused_ = false;               // owner only: the system started no more threads
  std::vector<std::jthread> threads_;  // owner only; last: joined before the rest goes
};

// Items 0 to count - 1 taken in that order, those of the next `policy.window`
// asked for ahead of each. Work that computes is handed over in runs of
// consecutive items, so that many small ones cost few hand-overs; each item's
// outcome is still its own.
template <class Result>
class InOrder {
 public:
  InOrder(size_t count, Policy policy, std::function<Result(size_t)> work, std::function<size_t(size_t)> weight = {})
      : count_(count),
        computes_(policy.computes),
        run_(run_length(count, policy)),
        window_(std::max<size_t>(policy.window / run_, 1)),
        item_work_(std::move(work)),
        item_weight_(std::move(weight)),
        runs_(per_run(policy, run_), [this](const size_t& r) { return do_run(r); },
              item_weight_ ? [this](const size_t& r) { return weight_of(r); } : Weight{}) {}

  // The next item's result (the first call: item 0); its work's exception is thrown here.
  // Where taking the run fails (its memory), the item stays the next: the next
  // call does its run again.
  Result take() {
    if (next_in_run_ == run_outcomes_.size()) {
      run_outcomes_.clear();
      next_in_run_ = 0;
      const size_t r = runs_taken_;
      // Where the work computes, the threads do this run too (WaitingWork::take).
      for (asked_ = std::max(asked_, computes_ ? r : r + 1); asked_ * run_ < count_ && asked_ < r + 1 + window_ && runs_.ask(asked_);) {
        ++asked_;
      }
      run_outcomes_ = runs_.take(r);
      ++runs_taken_;
    }
    return std::move(run_outcomes_[next_in_run_++]).take();
  }
  // As WaitingWork's: the items after the last run taken are done afresh.
  void drop_ahead() {
    runs_.drop_ahead();
    asked_ = runs_taken_;
  }
  void resume() { runs_.resume(); }
  // As WaitingWork's: whether work ahead of the next run's turn holds anything.
  bool any_started() { return runs_.any_started(); }

 private:
  using Run = std::vector<Outcome<Result>>;

  // Long enough to make the hand-over cheap, short enough to share the work:
  // at least 8 runs a core, so that one slow run leaves the others busy.
  static size_t run_length(size_t count, const Policy& policy) {
    if (!policy.computes) return 1;
    const size_t cores = std::min(usable_cores(), static_cast<size_t>(kMostCores));
    return std::clamp<size_t>(count / (cores * 8), 1, 16);
  }
  // The policy for runs: its time and window are the items'.
  static Policy per_run(Policy policy, size_t run) {
    policy.slow *= static_cast<long>(run);
    policy.window = std::max<size_t>(policy.window / run, 1);
    return policy;
  }
  Run do_run(size_t r) const {
    Run outcomes;
    const size_t end = std::min(count_, (r + 1) * run_);
    outcomes.reserve(end - r * run_);
    const bool first_in_turn = in_its_turn();
    for (size_t i = r * run_; i < end; ++i) {
      outcomes.push_back(Outcome<Result>::of([&] {
        TurnScope turn(first_in_turn && i == r * run_);  // the rest of the run is ahead of its turn
        return item_work_(i);
      }));
    }
    return outcomes;
  }
  using Weight = typename WaitingWork<size_t, std::vector<Outcome<Result>>>::Weight;
  size_t weight_of(size_t r) const {
    size_t weight = 0;
    for (size_t i = r * run_; i < std::min(count_, (r + 1) * run_); ++i) weight += item_weight_(i);
    return weight;
  }

  const size_t count_;
  const bool computes_;
  const size_t run_;     // items a run
  const size_t window_;  // runs
  const std::function<Result(size_t)> item_work_;
  const std::function<size_t(size_t)> item_weight_;
  size_t runs_taken_ = 0;
  size_t asked_ = 0;  // the next run to ask for
  Run run_outcomes_;  // of the run taken last
  size_t next_in_run_ = 0;
  WaitingWork<size_t, Run> runs_;  // last: its threads use the rest
};

}  // namespace converter::util
