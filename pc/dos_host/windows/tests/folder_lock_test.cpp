// Lock_Folder_Of on Windows between two processes, as between two protedits
// saving in one folder: the second waits until the first lets go, also
// when the first one is this test; a holder that does not let go is
// refused after the wait, and one that was killed leaves no lock behind.
// The other process is folder_lock_holder.exe, built beside this test.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "pc/dos.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Temp_Dir;
using testing_support::Write_File;

std::filesystem::path Holder_Program() {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / "folder_lock_holder.exe";
}

// The holder, run in the current folder for the path, keeping the lock hold_ms.
class Holder {
public:
    Holder(const std::string& dos_path, int hold_ms) {
        std::wstring line = L"\"" + Holder_Program().wstring() + L"\" " +
                            std::wstring(dos_path.begin(), dos_path.end()) + L" " + std::to_wstring(hold_ms);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                                    &process_) != 0;
        if (started_) ::CloseHandle(process_.hThread);
    }
    ~Holder() {
        if (!started_) return;
        Kill();
        ::CloseHandle(process_.hProcess);
    }
    bool Started() const { return started_; }
    void Kill() {
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, 10000);
    }
    // Its exit code once it ended within the time, else -1.
    int Exit_Code(DWORD within_ms) {
        DWORD code = 0;
        if (::WaitForSingleObject(process_.hProcess, within_ms) != WAIT_OBJECT_0) return -1;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

bool Appears(const char* name, std::chrono::milliseconds within) {
    for (const auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
        if (std::filesystem::exists(name)) return true;
    return std::filesystem::exists(name);
}

TEST(Windows_Folder_Lock, TwoProcessesTakeTurns) {
    Temp_Dir dir;
    Write_File("PROT_R.DAT", std::string(848, 'r'));

    // The other one holds it: this one waits until it let go.
    {
        Holder other("PROT_R.DAT", 700);
        ASSERT_TRUE(other.Started()) << Holder_Program();
        ASSERT_TRUE(Appears("HELD", 20s));
        pc::Folder_Lock lock;
        ASSERT_EQ(pc::Lock_Folder_Of("PROT_R.DAT", lock), pc::Dos_Status::Ok);
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(std::filesystem::exists("LET_GO")) << "the lock was had while the other one held it";
        EXPECT_EQ(other.Exit_Code(10000), 0);
    }
    std::filesystem::remove("HELD");
    std::filesystem::remove("LET_GO");

    // This one holds it (another table of the same folder): the other waits.
    {
        pc::Folder_Lock lock;
        ASSERT_EQ(pc::Lock_Folder_Of("PROT_S.DAT", lock), pc::Dos_Status::Ok);
        ASSERT_TRUE(lock.Held());
        Holder other("PROT_R.DAT", 0);
        ASSERT_TRUE(other.Started());
        std::this_thread::sleep_for(700ms);
        EXPECT_FALSE(std::filesystem::exists("HELD")) << "the other one had the lock while this one held it";
        lock.Unlock();
        EXPECT_TRUE(Appears("HELD", 10s));
        EXPECT_EQ(other.Exit_Code(10000), 0);
    }

    // The lock is an empty hidden file beside the tables, and the only new one.
    DWORD attributes = ::GetFileAttributesW(L"PROTEDIT.LCK");
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(std::filesystem::file_size("PROTEDIT.LCK"), 0u);
    EXPECT_EQ(testing_support::Read_File("PROT_R.DAT"), std::string(848, 'r'));
}

TEST(Windows_Folder_Lock, AHolderThatStaysIsRefusedAndAKilledOneLeavesNoLock) {
    Temp_Dir dir;
    Holder other("PROT_R.DAT", 120000);
    ASSERT_TRUE(other.Started()) << Holder_Program();
    ASSERT_TRUE(Appears("HELD", 20s));

    pc::Folder_Lock lock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pc::Lock_Folder_Of("PROT_R.DAT", lock), pc::Dos_Status::Lock_Violation);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9s) << "it gave up without the wait";
    EXPECT_FALSE(lock.Held());

    other.Kill();
    ASSERT_EQ(pc::Lock_Folder_Of("PROT_R.DAT", lock), pc::Dos_Status::Ok);
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(std::filesystem::exists("LET_GO"));
}

TEST(Windows_Folder_Lock, APathToNoFolderIsSaidAndNoLockFileIsMade) {
    Temp_Dir dir;
    pc::Folder_Lock lock;
    EXPECT_EQ(pc::Lock_Folder_Of("GONE\\PROT_R.DAT", lock), pc::Dos_Status::Path_Not_Found);
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
