/*
 * Holds one server transaction at a time, from start() until a commit or rollback ends it, after
 * which the same object can start another. Calls that find nothing to do, such as a second start()
 * or a commit without a transaction, return quietly.
 */
#include "Transaction.h"

#include "Connection.h"
#include "FbApi.h"

using namespace Firebird;

namespace dravel::db {

Transaction::Transaction(Connection &connection, bool wait) : m_connection(connection), m_wait(wait)
{
}

Transaction::~Transaction()
{
    try {
        rollback();
    } catch (const Error &) {
        // The connection may already be gone; nothing is left to undo.
    }
}

void Transaction::start()
{
    if (m_transaction)
        return;
    IAttachment *attachment = m_connection.attachment();
    m_transaction = fb::guarded([&](ThrowStatusWrapper *status) {
        fb::Ref<IXpbBuilder> tpb(fb::util()->getXpbBuilder(status, IXpbBuilder::TPB, nullptr, 0));
        tpb->insertTag(status, isc_tpb_write);
        tpb->insertTag(status, isc_tpb_read_committed);
        tpb->insertTag(status, isc_tpb_rec_version);
        // The wait setting is read here, so setWait() affects the next start and not a transaction
        // already running.
        tpb->insertTag(status, m_wait ? isc_tpb_wait : isc_tpb_nowait);
        return attachment->startTransaction(status, tpb->getBufferLength(status),
                                            tpb->getBuffer(status));
    });
}

void Transaction::commit()
{
    if (!m_transaction)
        return;
    // The handle is cleared only after success: a failed commit throws and leaves the transaction
    // active, so it can still be rolled back.
    fb::guarded([&](ThrowStatusWrapper *status) { m_transaction->commit(status); });
    m_transaction = nullptr;
}

void Transaction::rollback()
{
    if (!m_transaction)
        return;
    // Emptied first, so the object is inactive even if the rollback fails. In that case the handle
    // has not been given up by the call and is released below.
    ITransaction *transaction = std::exchange(m_transaction, nullptr);
    fb::guarded([&](ThrowStatusWrapper *status) {
        try {
            transaction->rollback(status);
        } catch (...) {
            transaction->release();
            throw;
        }
    });
}

ITransaction *Transaction::handle()
{
    start();
    return m_transaction;
}

} // namespace dravel::db
