#pragma once
// What a data task's completion reported, for the session and redirect tests.

#include <memory>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "net/Session.h"

namespace nettest {

// A completion's arguments, written into a record held by shared_ptr (never into the test's stack
// frame, which a late completion could outlive); the fields are views of the record.
struct Outcome {
    struct Record {
        int calls = 0;
        std::shared_ptr<const fnd::HTTPResponse> response;
        fnd::Value object;
        fnd::ErrorPtr error;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    int& calls = record->calls;
    std::shared_ptr<const fnd::HTTPResponse>& response = record->response;
    fnd::Value& object = record->object;
    fnd::ErrorPtr& error = record->error;

    net::DataTask::Completion completion() {
        return [record = record](auto response, fnd::Value object, fnd::ErrorPtr error) {
            ++record->calls;
            record->response = response;
            record->object = std::move(object);
            record->error = error;
        };
    }
};

}  // namespace nettest
