/*
 * Runs one HTTP request as an asynchronous operation: main() hops to the main thread, where the
 * session's task is made, and the operation finishes when the task's completion has run the
 * callbacks. Cancelling sets the operation's flag at once and reaches the task through the main
 * thread too, so task_ needs no lock. Set the serializer and callbacks before the operation
 * starts.
 */
#include "net/HTTPRequestOperation.h"

#include "foundation/RunLoop.h"
#include "net/Serializers.h"

namespace net {

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperation::create(Request request) {
    return std::make_shared<HTTPRequestOperation>(std::move(request));
}

HTTPRequestOperation::HTTPRequestOperation(Request request)
    : request_(std::move(request)), serializer_(ResponseSerializer::serializer()) {}

void HTTPRequestOperation::setResponseSerializer(std::shared_ptr<ResponseSerializer> serializer) {
    serializer_ = std::move(serializer);
}

void HTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void HTTPRequestOperation::main() {
    // The task is created, cancelled and completed on the main thread only.
    auto self = fnd::sharedSelf(this);
    fnd::dispatchMain([self] { self->startOnMain(); });
}

void HTTPRequestOperation::startOnMain() {
    // Cancelled before its turn came: no task is made, but failure still runs and finish() still
    // gives the slot back.
    if (isCancelled()) {
        error_ = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled, "cancelled");
        if (failure_) failure_(*this, error_);
        success_ = nullptr;
        failure_ = nullptr;
        finish();
        return;
    }
    auto session = SessionManager::create();
    session->setResponseSerializer(serializer_);
    auto self = fnd::sharedSelf(this);
    task_ = session->dataTask(request_, [self](auto response, fnd::Value object, fnd::ErrorPtr error) {
        self->response_ = response;
        self->responseObject_ = object;
        self->error_ = error;
        // A cancel can come after the transfer has ended, so a success or another error, such as a
        // timeout, is turned into Cancelled here.
        if (self->isCancelled() && !(error && error->code() == fnd::URLError::Cancelled)) {
            // A cancelled operation calls no success; its failure reports the cancellation.
            error = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::Cancelled, "cancelled");
            self->error_ = error;
            self->responseObject_ = {};
        }
        if (error) {
            if (self->failure_) self->failure_(*self, error);
        } else if (self->success_) {
            self->success_(*self, self->responseObject_);
        }
        // The callbacks may capture the operation itself; dropping them lets it be freed.
        self->success_ = nullptr;
        self->failure_ = nullptr;
        self->task_.reset();
        self->finish();
    });
    task_->resume();
}

void HTTPRequestOperation::cancel() {
    fnd::Operation::cancel();
    auto self = fnd::sharedSelf(this);
    fnd::dispatchMain([self] {
        // Without a task, either startOnMain() has yet to run and will see the flag, or the
        // transfer is over.
        if (self->task_) self->task_->cancel();
    });
}

}  // namespace net
