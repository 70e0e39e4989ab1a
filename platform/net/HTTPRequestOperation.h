#pragma once
// A request run as an operation on an fnd::OperationQueue: the transfer occupies the queue's slot until
// it completes; success and failure run on the main queue; a cancelled operation calls no success.

#include <functional>
#include <memory>

#include "foundation/Queues.h"
#include "net/Session.h"

namespace net {

class ResponseSerializer;

class HTTPRequestOperation : public fnd::Operation {
  public:
    using Success = std::function<void(HTTPRequestOperation&, const fnd::Value& responseObject)>;
    using Failure = std::function<void(HTTPRequestOperation&, fnd::ErrorPtr error)>;

    static std::shared_ptr<HTTPRequestOperation> create(Request request);

    void setResponseSerializer(std::shared_ptr<ResponseSerializer> serializer);
    void setCompletionBlockWithSuccess(Success success, Failure failure);

    const Request& request() const { return request_; }
    std::shared_ptr<const fnd::HTTPResponse> response() const { return response_; }
    const fnd::Value& responseObject() const { return responseObject_; }
    [[nodiscard]] fnd::ErrorPtr error() const { return error_; }

    bool isAsynchronous() const override { return true; }
    void main() override;
    void cancel() override;

    explicit HTTPRequestOperation(Request request);

  private:
    void startOnMain();
    Request request_;
    std::shared_ptr<ResponseSerializer> serializer_;
    Success success_;
    Failure failure_;
    std::shared_ptr<DataTask> task_;
    std::shared_ptr<const fnd::HTTPResponse> response_;
    fnd::Value responseObject_;
    fnd::ErrorPtr error_;
};

}  // namespace net
