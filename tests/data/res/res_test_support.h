// Fixtures for the resource tests: a disk folder behind a multi file system with
// the decompressing wrapper installed (the stack the game reads through), an
// optional archive layer with a language mask, and the job workers.
#pragma once
#include "support/worker_scope.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/jobs/job_system.h"
#include "data/fs/archive_file_system.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_decompressor.h"
#include "data/res/resolve_object.h"
#include "datagen/archive_writer.h"

namespace restest {

using testsupport::WorkerScope;

// The game's read stack over a temporary folder. Files written to the folder
// are served by the disk layer; an archive mounted with MountArchive sits in
// front of it and gives the stack its language mask.
class FsStack {
public:
    FsStack() : m_disk(m_dir.Path().c_str()), m_decompressor(&m_multi) {
        m_multi.AddLayer(&m_disk, false);
        qel::SetMultiFileSystem(&m_multi);
        qel::SetMultiFileSystemWrapper(&m_decompressor);
    }
    ~FsStack() {
        Drain();
        qel::SetMultiFileSystemWrapper(nullptr);
        qel::SetMultiFileSystem(nullptr);
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { m_dir.Write(name, bytes); }

    // Mounts `archive` (written as one file) in front of the disk layer.
    void MountArchive(const datagen::ArchiveWriter& archive, uint32_t languageMask) {
        const std::string file = "test.arc";
        ASSERT_TRUE(archive.WriteSinglePart(m_dir / file));
        m_archive = std::make_unique<qel::ArchiveFileSystem>(&m_disk);
        ASSERT_TRUE(m_archive->OpenArchive(file.c_str(), false));
        m_multi.AddLayer(m_archive.get(), true);
        m_multi.SetLanguageMask(languageMask);
    }

    bool Drain() { return fstest::PumpUntilIdle(m_decompressor); }

    qel::FileSystem& Fs() { return m_decompressor; }
    qel::ResolveDecompressor& Decompressor() { return m_decompressor; }
    qel::MultiFileSystem& Multi() { return m_multi; }
    const fstest::TempDir& Dir() const { return m_dir; }

private:
    fstest::TempDir m_dir;
    qel::MSFileSystem m_disk;
    qel::MultiFileSystem m_multi;
    std::unique_ptr<qel::ArchiveFileSystem> m_archive;
    qel::ResolveDecompressor m_decompressor;
};

using fstest::ExitedWithFailure;

// Drops every reference on every resource file, the test's and the loaders'
// alike, so that the next test starts with no file loaded. Reads still in
// flight are the caller's to finish first.
inline void ReleaseAllResolveObjects() {
    while (ResolveObject* o = FirstResolveObject()) {
        while (o->Release() > 0) {
        }
    }
}

}  // namespace restest
