/*
 * Gives the running test an empty directory named from process id, suite and test, so two alive in
 * one test would share it.
 */
#pragma once
// A fresh data folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() / ("services-" + std::to_string(::getpid()) + "-" +
                                                         info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // This overload reports a failure here instead of throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
