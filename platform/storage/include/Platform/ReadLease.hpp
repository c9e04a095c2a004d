#pragma once

namespace Platform {

/// Whether a file is open for writing, asked of the kernel for that very file: a read
/// lease on a descriptor of it. The kernel refuses the lease while any descriptor or
/// writable mapping of the file is open for writing, of any process and any user (this
/// one's own included), and breaks it when one opens it for writing or cuts it
/// afterwards. The opener then waits until the lease is given up (at most the
/// kernel's lease-break time), so while the lease stands nobody writes the file.
///
/// The kernel tells of a break with a signal; this process's lease signal is one
/// real-time signal it ignores, so a break never ends it and reaches no thread:
/// `standing()` asks the kernel instead.
class ReadLease {
public:
    enum class State {
        held,            ///< taken: nobody held the file open for writing
        openForWriting,  ///< refused: somebody holds it open for writing
        unavailable,     ///< the kernel cannot tell this way: leases are off or not
                         ///< supported here, the file is another user's and this
                         ///< process may not lease it, or the descriptor is not a
                         ///< regular file open for reading only
    };

    /// Takes a read lease on `fd`, which must be open for reading only. Every
    /// descriptor of that open description shares the lease.
    explicit ReadLease(int fd);
    ~ReadLease();
    ReadLease(ReadLease&& other) noexcept;
    ReadLease& operator=(ReadLease&&) = delete;
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    State state() const { return m_state; }
    /// True while the lease is held and nobody has opened the file for writing or cut
    /// it since it was taken.
    bool standing() const;
    /// Gives the lease up; a waiting opener goes on. Done by the destructor as well.
    void release();

private:
    int m_fd = -1;
    State m_state = State::unavailable;
};

/// One look at whether the file behind `fd` (open for reading only) is open for
/// writing now, `cannotTell` where a lease cannot say (see
/// `ReadLease::State::unavailable`). Holds the lease only for the look, so an opener
/// waits for microseconds at most.
enum class OpenForWriting { no, yes, cannotTell };
OpenForWriting openForWritingNow(int fd);

}  // namespace Platform
