// A file system over files held in memory for the fuzz targets: one request at
// a time, bytes held back and offered again, skips past what is held, and a
// lendable buffer, as the disk file system behaves; no threads, no disk.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "data/fs/file_system.h"

namespace fuzzfs {

// Serves reads straight from the vectors in m_files, with progress made only when the caller runs
// Process. RequestRead creates a request, Submit puts it on the queue, and each Process call works
// on the front request alone: it announces the start once, offers a window of bytes to the
// receiver and advances by what the receiver took. Cancel just sets a flag, which Process checks
// around the callbacks. A request leaves the queue through Finish, which makes the last callback
// and drops the file system's own reference.
class MemoryFileSystem : public qel::FileSystem {
public:
    class Request : public qel::FileRequest {
    public:
        void AddRef() override { ++m_refs; }
        void Release() override {
            if (--m_refs == 0) m_fs->Forget(this);
        }
        void SetExtra(uint32_t) override {}
        void SetSize(uint32_t) override {}
        int32_t GetState() override { return m_status; }
        void Submit(int32_t) override {
            m_status = qel::kFileRequestQueued;
            m_fs->m_queue.push_back(this);
        }
        void Cancel() override {
            m_cancel = true;
            m_status = qel::kFileRequestCancelled;
        }
        float GetProgress() override { return 0.0f; }

        MemoryFileSystem* m_fs = nullptr;
        qel::FileReceiver* m_receiver = nullptr;
        // Points into m_files, so that entry must not be erased or resized while the request can
        // still be processed or lent out.
        const std::vector<uint8_t>* m_file = nullptr;
        uint64_t m_offset = 0;
        uint64_t m_pos = 0;   // next byte not yet consumed
        uint64_t m_held = 0;  // bytes from m_pos that are "read"
        int32_t m_refs = 1;
        int32_t m_status = qel::kFileRequestIdle;
        bool m_cancel = false;
        bool m_started = false;
    };

    // Bytes made available per Process, and the most held at once.
    uint32_t m_chunk = 4096;
    uint32_t m_capacity = 0x80000 + 2048;
    std::map<std::string, std::vector<uint8_t>> m_files;

    // Deletes the remaining requests whatever their count, so no caller may touch or release one
    // afterwards.
    ~MemoryFileSystem() override {
        for (Request* r : m_all) delete r;
    }

    qel::FileRequest* RequestRead(qel::FileReceiver* receiver, const char* name, uint32_t offset) override {
        auto it = m_files.find(name ? name : "");
        if (it == m_files.end()) return nullptr;
        auto* r = new Request;
        r->m_fs = this;
        r->m_receiver = receiver;
        r->m_file = &it->second;
        // An offset past the end is clamped to it, so the read starts with size 0 and completes
        // without a ReceiveData call.
        r->m_offset = std::min<uint64_t>(offset, it->second.size());
        r->m_pos = r->m_offset;
        r->m_refs = 2;  // the caller's and ours until it ends
        m_all.push_back(r);
        return r;
    }
    qel::File* OpenFile(const char*) override { return nullptr; }
    bool FileExists(const char* name) override { return name && m_files.count(name) != 0; }
    uint32_t GetFileSize(const char* name) override {
        auto it = m_files.find(name ? name : "");
        return it == m_files.end() ? 0 : static_cast<uint32_t>(it->second.size());
    }
    void SetLanguageMask(uint32_t mask) override { m_mask = mask; }
    uint32_t GetLanguageMask() override { return m_mask; }
    int32_t GetStatus() override { return m_queue.empty() ? 0 : 1; }
    void Process() override {
        if (m_queue.empty()) return;
        Request* r = m_queue.front();
        if (r->m_cancel) return Finish(r);
        const uint64_t end = r->m_file->size();
        if (!r->m_started) {
            r->m_started = true;
            r->m_status = qel::kFileRequestReading;
            r->m_receiver->ReceiveStarted(r, static_cast<uint32_t>(end - r->m_offset));
            // The receiver may cancel from inside its callback, so the flag is tested again before
            // any bytes are offered.
            if (r->m_cancel) return Finish(r);
        }
        // Bytes left over stay in the window and a new chunk joins them: with 4096 held and 1000
        // taken, 3096 remain, and the next call offers up to 7192.
        r->m_held = std::min<uint64_t>({r->m_held + m_chunk, m_capacity, end - r->m_pos});
        if (r->m_held) {
            const uint32_t taken = r->m_receiver->ReceiveData(r->m_file->data() + r->m_pos,
                                                              static_cast<uint32_t>(r->m_held),
                                                              static_cast<uint32_t>(r->m_pos - r->m_offset));
            if (taken >= r->m_held) {
                // Taking more than was held is a skip: 5000 taken of 4096 at position 0 moves to
                // 5000, and the 904 bytes between are never delivered.
                r->m_pos = std::min<uint64_t>(r->m_pos + taken, end);
                r->m_held = 0;
            } else {
                r->m_pos += taken;
                r->m_held -= taken;
            }
        }
        // Tested before the end check, so a cancel during the last delivery ends as cancelled, not
        // completed.
        if (r->m_cancel) return Finish(r);
        if (r->m_pos >= end && r->m_held == 0) Finish(r);
    }
    void Synchronize() override {
        // The bound ends the loop even if a receiver keeps taking nothing.
        for (int i = 0; i < 1000000 && GetStatus() == 1; ++i) Process();
    }
    void Suspend() override {}
    bool Resume() override { return true; }
    bool IsSuspended() override { return false; }
    void* LockRequestBuffer(qel::FileRequest* request, uint32_t* size) override {
        *size = 0;
        if (m_queue.empty() || m_queue.front() != request) return nullptr;
        Request* r = m_queue.front();
        *size = static_cast<uint32_t>(r->m_held);
        // Lends the file's own bytes, not a copy, so writing through the pointer would change the
        // stored file.
        return r->m_held ? const_cast<uint8_t*>(r->m_file->data() + r->m_pos) : nullptr;
    }
    void UnlockRequestBuffer(qel::FileRequest*) override {}

private:
    void Finish(Request* r) {
        // Popped before the callback, so a request submitted from there finds this one already off
        // the queue.
        m_queue.pop_front();
        if (r->m_cancel) {
            r->m_status = qel::kFileRequestCancelled;
            r->m_receiver->ReceiveCancelled(r);
        } else {
            r->m_status = qel::kFileRequestDone;
            r->m_receiver->ReceiveCompleted(r);
        }
        // May delete the request, so Process must not use it after Finish.
        r->Release();
    }
    void Forget(Request* r) {
        m_all.erase(std::remove(m_all.begin(), m_all.end(), r), m_all.end());
        delete r;
    }

    std::deque<Request*> m_queue;
    std::vector<Request*> m_all;
    uint32_t m_mask = 0;
};

}  // namespace fuzzfs
