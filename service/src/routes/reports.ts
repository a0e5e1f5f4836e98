/** Reports of posts, comments, users and feedback: checked and stored for moderation. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { fieldError } from '../input.ts';
import type { Router } from '../router.ts';
import { newId, nowIso } from '../util.ts';

const TARGET_TYPES = ['post', 'comment', 'user', 'other', 'track', 'playlist', 'message'] as const;
const MAX_CONTENT_BYTES = 8 * 1024;

export function registerReportRoutes(r: Router, svc: Services): void {
  // Signed-in users may report before verifying their address (issue reports from the error page).
  r.post('/reports/create', 'user', (ctx) => {
    const b = ctx.body;
    const targetType = b.oneOf('targetType', TARGET_TYPES);
    if (!targetType) throw fieldError('targetType', 'Choose what you are reporting.');
    const targetId = b.string('targetId', { required: true, max: 120 });
    const reason = b.string('reason', { required: true, max: 2000 });
    const reportedUserId = b.string('reportedUserId', { max: 120 }) ?? null;
    const content = b.object('content') ?? {};
    const contentJson = JSON.stringify(content);
    if (Buffer.byteLength(contentJson) > MAX_CONTENT_BYTES) throw fieldError('content', 'The report is too long.');
    const status = b.oneOf('status', ['open'] as const, 'open');
    const priority = b.oneOf('priority', ['low', 'normal', 'high'] as const, 'normal');
    const id = newId('rep');
    sql(svc.db, `INSERT INTO reports (id, reporter_id, target_type, target_id, reason, reported_user_id, content_json, status, priority, created_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`).run(id, ctx.user.id, targetType, targetId, reason, reportedUserId, contentJson, status, priority, nowIso());
    return { report: { id, status } };
  });
}
