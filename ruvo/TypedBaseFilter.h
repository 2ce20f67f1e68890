#ifndef RUVO_TYPEDBASEFILTER_H
#define RUVO_TYPEDBASEFILTER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ruvo/BaseFilter.h"
#include "ruvo/PortStorage.h"

namespace Ruvo
{
  /// Base of every filter on samples of DataType_: per-port storage with
  /// history before each block, and conversion of inputs of other types.
  template<typename DataType_>
  class TypedBaseFilter : public BaseFilter
  {
  public:
    using DataType = DataType_;

    TypedBaseFilter(int input_port_count, int output_port_count);
    ~TypedBaseFilter() override;

    void set_input_port(int input_port, BaseFilter* filter, int output_port) override;
    void set_input_port_count(int count) override;
    void set_output_port_count(int count) override;
    int get_sample_type() const override;
    void reinitialize() override;

    /// The block last computed on output port port, for observers that read
    /// what the graph did (null before the first block).
    const DataType* get_output_block(int port) const { return outputs[port]; }

  protected:
    void process_impl(std::int64_t size) override;
    void prepare_inputs(std::int64_t size) override;
    void prepare_outputs(std::int64_t size) override;
    void reserve_storage(std::int64_t size, std::int64_t input_size) override;

    using Storage = PortStorage::Storage<DataType>;

    std::vector<Storage> input_buffers;
    std::vector<const DataType*> inputs;
    std::vector<std::int64_t> input_buffer_sizes;
    std::vector<Storage> output_buffers;
    std::vector<DataType*> outputs;
    std::vector<std::int64_t> output_buffer_sizes;
    std::vector<DataType> initial_input_values;
    std::vector<DataType> initial_output_values;

  private:
    void reset_input_side();
    void reset_output_side();
    /// True when input i is the upstream's own output block (same type,
    /// enough history there), false when it is copied into input_buffers.
    bool reads_upstream_storage(int i) const;
    /// Length of the last block of input i, for its history.
    std::int64_t previous_input_size(int i) const;
    /// The full preparation from port first on: copies, growing storage,
    /// longer histories, errors.
    [[gnu::noinline]] void prepare_inputs_from(int first, std::int64_t n);
    /// prepare_outputs, true when an output block moved to new storage.
    bool prepare_output_blocks(std::int64_t n);
    [[gnu::noinline]] bool prepare_outputs_from(int first, std::int64_t n);
    void copy_input(int i, std::int64_t n);

    template<typename>
    friend class TypedBaseFilter;
    friend class BaseFilter;
  };
}

#endif
